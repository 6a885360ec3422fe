!!ARBfp1.0
# The texel of unit 0, alpha 1.
TEMP a;
TEX a, fragment.texcoord[0], texture[0], 2D;
MOV result.color.xyz, a;
MOV result.color.w, 1.0;
END
