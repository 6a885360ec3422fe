-- The boot script of the lifecycle tests: it says that it ran and answers the post-update call.
print("boot ran")

function EnginePostUpdate()
    print("post update")
end

function OtherPostUpdate()
    print("other post update")
end
