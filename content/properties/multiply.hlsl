// Multiply blend: the image (stage 0, tinted by the diffuse colour) over the copy of the destination
// behind it (stage 1). Both are premultiplied; the result replaces the destination, so it is the whole
// source-over composite: image outside the backdrop, backdrop outside the image, the blend where both
// are. With cs cb for the blend, cs (1 - ab) + cs cb gathers into cs (1 - ab + cb).
sampler2D Image : register(s0);
sampler2D Backdrop : register(s1);

float4 PS(float2 imageUV : TEXCOORD0, float2 backdropUV : TEXCOORD1, float4 tint : COLOR0) : COLOR
{
    float4 s = tex2D(Image, imageUV) * tint;
    float4 b = tex2D(Backdrop, backdropUV);
    float3 c = s.rgb * (1 - b.a + b.rgb) + b.rgb * (1 - s.a);
    return float4(c, s.a + b.a * (1 - s.a));
}
