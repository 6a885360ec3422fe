!!ARBfp1.0
# The scene (unit 0) plus the blurred glow (unit 1); alpha 1.
TEMP a, b;
TEX a, fragment.texcoord[0], texture[0], 2D;
TEX b, fragment.texcoord[0], texture[1], 2D;
ADD_SAT result.color.xyz, a, b;
MOV result.color.w, 1.0;
END
