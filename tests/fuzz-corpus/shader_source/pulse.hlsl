// Brightness that pulses with time. Clock is the time in seconds; one pulse lasts Period seconds and
// swings the brightness by Depth either way. Colours stay within their alpha (premultiplied).
sampler2D Image;

float Clock;
float Period = 1.5;
float Depth = 0.3;

float4 PS(float2 uv : TEXCOORD0, float4 tint : COLOR0) : COLOR
{
    float4 c = tex2D(Image, uv) * tint;
    float phase = abs(frac(Clock / Period) * 2 - 1);  // 1, down to 0 mid-period, back to 1
    float gain = 1 + Depth * (1 - 2 * pow(phase, 2));
    return float4(min(c.rgb * gain, c.a), c.a);
}
