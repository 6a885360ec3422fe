!!ARBfp1.0
# The scene (unit 0) mixed towards colorPlaneColor (env[0]) by colorPlaneOpacity (env[1].x);
# alpha 1.
PARAM tint = program.env[0];
PARAM opacity = program.env[1];
TEMP a;
TEX a, fragment.texcoord[0], texture[0], 2D;
LRP result.color.xyz, opacity.x, tint, a;
MOV result.color.w, 1.0;
END
