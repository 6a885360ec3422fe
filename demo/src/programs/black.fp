!!ARBfp1.0
# Black where the mesh covers the screen: the shadow it casts.
MOV result.color, { 0.0, 0.0, 0.0, 1.0 };
END
