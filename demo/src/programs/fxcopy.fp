!!ARBfp1.0
# The texel of unit 0 as it is: a copy, or, into a smaller target, a filtered shrink.
TEX result.color, fragment.texcoord[0], texture[0], 2D;
END
