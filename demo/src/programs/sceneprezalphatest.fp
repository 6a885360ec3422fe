!!ARBfp1.0
# Depth only, but not where the diffuse texel's alpha is below sAlphaTestRef (env[0].x).
PARAM ref = program.env[0];
TEMP texel;
TEX texel, fragment.texcoord[0], texture[0], 2D;
SUB texel.w, texel.w, ref.x;
KIL texel.w;
MOV result.color, { 0.0, 0.0, 0.0, 1.0 };
END
