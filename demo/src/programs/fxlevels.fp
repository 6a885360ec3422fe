!!ARBfp1.0
# Levels of the scene (unit 0): (texel - levelsBlack) / (levelsWhite - levelsBlack) times
# levelsIntensity (env[0].x white, env[1].x black, env[2].x intensity); alpha 1.
PARAM white = program.env[0];
PARAM black = program.env[1];
PARAM intensity = program.env[2];
TEMP a, range;
TEX a, fragment.texcoord[0], texture[0], 2D;
SUB range.x, white.x, black.x;
RCP range.x, range.x;
MUL range.x, range.x, intensity.x;
SUB a, a, black.x;
MUL_SAT result.color.xyz, a, range.x;
MOV result.color.w, 1.0;
END
