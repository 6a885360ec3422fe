-- The project script. The Lua state starts again before the boot script runs, so nothing
-- defined here would outlive it: it only says it ran.
print("Project script: loaded")
