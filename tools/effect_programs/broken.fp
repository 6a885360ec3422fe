!!ARBfp1.0
# Does not compile: no such instruction.
FROB result.color, program.env[0];
END
