float4 Tint = {1, 0.5, 0.25, 1};
float4
PS (float4 c : COLOR0) : COLOR
{
    return c * Tint;
}
void VS	(float3 p : POSITION, out float4 o : POSITION) { o = float4(p, 1); }
