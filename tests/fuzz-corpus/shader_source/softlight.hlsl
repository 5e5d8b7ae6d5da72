// Soft-light blend: the image (stage 0, tinted by the diffuse colour) over the copy of the destination
// behind it (stage 1), premultiplied and composited source-over. The blend itself needs the colours
// without their alpha; a fully transparent pixel contributes nothing, so it reads as black.
sampler2D Image : register(s0);
sampler2D Backdrop : register(s1);

float4 PS(float2 imageUV : TEXCOORD0, float2 backdropUV : TEXCOORD1, float4 tint : COLOR0) : COLOR
{
    float4 s = tex2D(Image, imageUV) * tint;
    float4 b = tex2D(Backdrop, backdropUV);
    float3 cs = s.rgb * (s.a > 0 ? 1 / s.a : 0);
    float3 cb = b.rgb * (b.a > 0 ? 1 / b.a : 0);
    float3 d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : sqrt(cb);
    float3 blend = cs <= 0.5 ? cb - (1 - 2 * cs) * cb * (1 - cb)
                             : cb + (2 * cs - 1) * (d - cb);
    float3 c = s.rgb * (1 - b.a) + b.rgb * (1 - s.a) + s.a * b.a * blend;
    return float4(c, s.a + b.a * (1 - s.a));
}
