!!ARBfp1.0
# The diffuse texel lit by the ambient colour alone (sAmbientLightColor, env[0]); the texel's alpha.
TEMP texel;
TEX texel, fragment.texcoord[0], texture[0], 2D;
MUL result.color.xyz, texel, program.env[0];
MOV result.color.w, texel.w;
END
