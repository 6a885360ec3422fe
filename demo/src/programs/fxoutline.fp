!!ARBfp1.0
# Edges of the depth buffer (unit 1): white, darkening where the depth differs from the texel one
# to the right (sDeltaU, env[0].x) or one below (sDeltaV, env[1].x); alpha 1.
PARAM du = program.env[0];
PARAM dv = program.env[1];
TEMP uv, c, a, e;
TEX c, fragment.texcoord[0], texture[1], 2D;
MOV uv, fragment.texcoord[0];
ADD uv.x, uv.x, du.x;
TEX a, uv, texture[1], 2D;
SUB a.x, a.x, c.x;
ABS e.x, a.x;
MOV uv, fragment.texcoord[0];
ADD uv.y, uv.y, dv.x;
TEX a, uv, texture[1], 2D;
SUB a.x, a.x, c.x;
ABS a.x, a.x;
ADD e.x, e.x, a.x;
MAD_SAT e.x, e.x, -64.0, 1.0;
MOV result.color.xyz, e.x;
MOV result.color.w, 1.0;
END
