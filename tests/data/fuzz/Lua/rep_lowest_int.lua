return pcall(string.rep, "x", 2^31)
