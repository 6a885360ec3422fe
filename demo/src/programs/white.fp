!!ARBfp1.0
# White where the mesh covers the screen.
MOV result.color, { 1.0, 1.0, 1.0, 1.0 };
END
