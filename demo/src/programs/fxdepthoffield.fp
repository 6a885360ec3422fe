!!ARBfp1.0
# The scene (unit 0) mixed towards the mean of the two blur levels (units 1 and 2) by the scene's
# alpha, which the depth-of-field pass leaves as the amount of blur; alpha 1.
TEMP a, b, c;
TEX a, fragment.texcoord[0], texture[0], 2D;
TEX b, fragment.texcoord[0], texture[1], 2D;
TEX c, fragment.texcoord[0], texture[2], 2D;
ADD b, b, c;
MUL b, b, 0.5;
LRP result.color.xyz, a.w, b, a;
MOV result.color.w, 1.0;
END
