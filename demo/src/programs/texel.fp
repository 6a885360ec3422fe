!!ARBfp1.0
# The diffuse texel as it is, alpha included.
TEX result.color, fragment.texcoord[0], texture[0], 2D;
END
