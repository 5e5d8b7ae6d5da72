// float4 PS(float4 c : COLOR0) : COLOR
float4 Tint = {1, 0, 0, 1};
