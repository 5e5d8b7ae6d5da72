// A pass-through vertex entry beside a pixel entry, as effect files carry them.
float4x4 ProjMatrix;
sampler2D Image;

void VS(float3 p : POSITION, float4 c : COLOR0, float2 t : TEXCOORD0,
        out float4 o : POSITION, out float4 oc : COLOR0, out float2 ot : TEXCOORD0)
{
    o = mul(float4(p, 1), ProjMatrix);
    oc = c;
    ot = t;
}

float4 PS(float2 t : TEXCOORD0, float4 c : COLOR0) : COLOR
{
    float4 s = tex2D(Image, t) * c;
    return s.a > 0.5 ? s : float4(s.rgb * 0.5, s.a);
}
