!!ARBfp1.0
# The texel times the tint times a constant of the pass.
PARAM tint = program.env[2];
PARAM scale = program.env[3];
TEMP texel;
TEX texel, fragment.texcoord[0], texture[0], 2D;
MUL texel, texel, tint;
MUL result.color, texel, scale;
END
