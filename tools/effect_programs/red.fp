!!ARBfp1.0
# Opaque red, a quarter strong.
MOV result.color, { 0.25, 0.0, 0.0, 1.0 };
END
