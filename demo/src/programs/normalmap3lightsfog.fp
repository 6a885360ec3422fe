!!ARBfp1.0
# normalmap3lights.fp, then linear fog: the lit colour moves toward the fog colour (env[7]) by
# (depth - near) / (far - near), clamped to 0..1, with near in env[8], far in env[9] and the depth
# the clip position's w (texcoord[3]). Alpha is the texel's.
PARAM ambient = program.env[0];
PARAM dirColor = program.env[1];
PARAM dirDirection = program.env[2];
PARAM color0 = program.env[3];
PARAM position0 = program.env[4];
PARAM color1 = program.env[5];
PARAM position1 = program.env[6];
PARAM fogColor = program.env[7];
PARAM fogNear = program.env[8];
PARAM fogFar = program.env[9];
TEMP texel, n, l, light, d, lit;
TEX texel, fragment.texcoord[0], texture[0], 2D;
DP3 d.x, fragment.texcoord[1], fragment.texcoord[1];
RSQ d.x, d.x;
MUL n.xyz, fragment.texcoord[1], d.x;
MOV light, ambient;
DP3_SAT d.x, n, dirDirection;
MAD light.xyz, dirColor, d.x, light;
SUB l.xyz, position0, fragment.texcoord[2];
DP3 d.y, l, l;
RSQ d.y, d.y;
MUL l.xyz, l, d.y;
DP3_SAT d.x, n, l;
MAD light.xyz, color0, d.x, light;
SUB l.xyz, position1, fragment.texcoord[2];
DP3 d.y, l, l;
RSQ d.y, d.y;
MUL l.xyz, l, d.y;
DP3_SAT d.x, n, l;
MAD light.xyz, color1, d.x, light;
MUL lit.xyz, texel, light;
SUB d.x, fogFar.x, fogNear.x;
RCP d.x, d.x;
SUB d.y, fragment.texcoord[3].w, fogNear.x;
MUL_SAT d.y, d.y, d.x;
LRP result.color.xyz, d.y, fogColor, lit;
MOV result.color.w, texel.w;
END
