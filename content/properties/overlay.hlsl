// Overlay blend: the image (stage 0, tinted by the diffuse colour) over the copy of the destination
// behind it (stage 1), premultiplied and composited source-over. Dark backdrop multiplies, light
// backdrop screens; in premultiplied terms the test 2 Cb <= 1 is cb <= ab / 2.
sampler2D Image : register(s0);
sampler2D Backdrop : register(s1);

float4 PS(float2 imageUV : TEXCOORD0, float2 backdropUV : TEXCOORD1, float4 tint : COLOR0) : COLOR
{
    float4 s = tex2D(Image, imageUV) * tint;
    float4 b = tex2D(Backdrop, backdropUV);
    float3 both = b.rgb <= 0.5 * b.a ? 2 * s.rgb * b.rgb
                                     : s.a * b.a - 2 * (b.a - b.rgb) * (s.a - s.rgb);
    float3 c = s.rgb * (1 - b.a) + b.rgb * (1 - s.a) + both;
    return float4(c, s.a + b.a * (1 - s.a));
}
