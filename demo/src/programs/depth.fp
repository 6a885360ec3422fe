!!ARBfp1.0
# The fragment's window depth (0 near, 1 far) as a grey; alpha 1.
MOV result.color.xyz, fragment.position.z;
MOV result.color.w, 1.0;
END
