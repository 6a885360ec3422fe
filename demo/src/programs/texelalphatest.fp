!!ARBfp1.0
# The diffuse texel, dropped where its alpha is below sAlphaTestRef (env[0].x).
PARAM ref = program.env[0];
TEMP texel, t;
TEX texel, fragment.texcoord[0], texture[0], 2D;
SUB t.x, texel.w, ref.x;
KIL t.x;
MOV result.color, texel;
END
