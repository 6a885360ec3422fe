!!ARBfp1.0
# The material's diffuse colour (sMaterialDiffuseColor, env[0]), alpha 0.
MOV result.color.xyz, program.env[0];
MOV result.color.w, 0.0;
END
