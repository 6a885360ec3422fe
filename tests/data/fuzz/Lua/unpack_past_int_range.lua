return pcall(unpack, {}, -2^31, 0)
