/* Every construct of the subset once, so that mutations start from all of them. */
sampler2D Image;
sampler2D Second : register(s1);
uniform float4x4 Tint = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float3 Weights = float3(0.3, 0.59, 0.11);
float Gamma = 2.2, Edge;

float4 PS(float2 t : TEXCOORD, float4 c : COLOR0, float4 q : texcoord1) : COLOR
{
    float4 a = tex2D(Image, t) * c, b = tex2D(Second, q.xy);
    float grey = dot(a.rgb, Weights);
    a.rgb = lerp(a.rgb, grey, saturate(Edge)) + -b.bgr * 0.5;
    a.xy += frac(t * 4) - step(0.5, q.zw);
    a /= max(abs(b.a), 1e-3);
    float4 m = mul(mul(a, Tint), mul(Tint, Tint));
    return grey > 0.5 ? clamp(m, 0, 1) : float4(pow(sqrt(a.rgb), Gamma), min(a.a, b.a));
}

void VS(float3 p : POSITION, float4 c : COLOR0, float2 t : TEXCOORD0,
        out float4 o : POSITION, out float4 oc : COLOR, out float2 ot : TEXCOORD0, out float2 ot1 : TEXCOORD1)
{
    o = mul(Tint, float4(p, 1));
    oc = c.a < 0.5 ? c : c.bgra;
    ot = t;
    ot1 = t * 2 - 1;
}
