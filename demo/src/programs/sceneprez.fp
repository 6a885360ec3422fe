!!ARBfp1.0
# The pre-Z pass writes depth; its colour is masked.
MOV result.color, { 0.0, 0.0, 0.0, 1.0 };
END
