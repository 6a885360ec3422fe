!!ARBfp1.0
# The glyph page's texel times the text colour (sMaterialDiffuseColor, env[0]).
TEMP texel;
TEX texel, fragment.texcoord[0], texture[0], 2D;
MUL result.color, texel, program.env[0];
END
