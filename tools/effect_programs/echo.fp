!!ARBfp1.0
# Echoes registers a test writes: (program.env[4] + program.env[5]) * program.env[6].
TEMP sum;
ADD sum, program.env[4], program.env[5];
MUL result.color, sum, program.env[6];
END
