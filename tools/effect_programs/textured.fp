!!ARBfp1.0
# The texel of unit 0.
TEX result.color, fragment.texcoord[0], texture[0], 2D;
END
