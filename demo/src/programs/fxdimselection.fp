!!ARBfp1.0
# The scene (unit 1) dimmed to sDimSelectionIntensity (env[0].x) except where the selection's glow
# buffer (unit 0) is lit; alpha 1.
PARAM dim = program.env[0];
TEMP g, a, k;
TEX g, fragment.texcoord[0], texture[0], 2D;
TEX a, fragment.texcoord[0], texture[1], 2D;
MAX k.x, g.x, g.y;
MAX k.x, k.x, g.z;
LRP k.x, k.x, 1.0, dim.x;
MUL result.color.xyz, a, k.x;
MOV result.color.w, 1.0;
END
