!!ARBfp1.0
# A box blur of unit 0: the mean of the texel and its four neighbours one texel (sDeltaU in
# env[0].x, sDeltaV in env[1].x) away.
PARAM du = program.env[0];
PARAM dv = program.env[1];
TEMP uv, a, s;
TEX s, fragment.texcoord[0], texture[0], 2D;
MOV uv, fragment.texcoord[0];
ADD uv.x, fragment.texcoord[0].x, du.x;
TEX a, uv, texture[0], 2D;
ADD s, s, a;
SUB uv.x, fragment.texcoord[0].x, du.x;
TEX a, uv, texture[0], 2D;
ADD s, s, a;
MOV uv.x, fragment.texcoord[0].x;
ADD uv.y, fragment.texcoord[0].y, dv.x;
TEX a, uv, texture[0], 2D;
ADD s, s, a;
SUB uv.y, fragment.texcoord[0].y, dv.x;
TEX a, uv, texture[0], 2D;
ADD s, s, a;
MUL result.color, s, 0.2;
END
