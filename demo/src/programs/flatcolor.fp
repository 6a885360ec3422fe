!!ARBfp1.0
# The material's diffuse colour (sMaterialDiffuseColor, env[0]) as it is.
MOV result.color, program.env[0];
END
