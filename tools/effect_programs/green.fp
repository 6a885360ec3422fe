!!ARBfp1.0
# Green at half strength, no alpha (the second pass adds it).
MOV result.color, { 0.0, 0.5, 0.0, 0.0 };
END
