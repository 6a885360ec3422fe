!!ARBfp1.0
# The normalised normal, in the object's own space, mapped from -1..1 to 0..1; alpha 1.
TEMP n;
DP3 n.w, fragment.texcoord[1], fragment.texcoord[1];
RSQ n.w, n.w;
MUL n.xyz, fragment.texcoord[1], n.w;
MAD result.color.xyz, n, 0.5, 0.5;
MOV result.color.w, 1.0;
END
