!!ARBfp1.0
# One colour, a constant of the pass.
MOV result.color, program.env[0];
END
