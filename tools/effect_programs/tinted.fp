!!ARBfp1.0
# The texel of unit 0 times the tint in program.env[2].
TEMP texel;
TEX texel, fragment.texcoord[0], texture[0], 2D;
MUL result.color, texel, program.env[2];
END
