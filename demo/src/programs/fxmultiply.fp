!!ARBfp1.0
# Unit 0 times unit 1: a picture times a mask; alpha 1.
TEMP a, b;
TEX a, fragment.texcoord[0], texture[0], 2D;
TEX b, fragment.texcoord[0], texture[1], 2D;
MUL result.color.xyz, a, b;
MOV result.color.w, 1.0;
END
