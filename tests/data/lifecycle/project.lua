-- The project script of the lifecycle tests: it says that it ran, keeps what the start-up
-- commands hand LanguageSetDatabase, and answers the shutdown callback.
print("project ran")

function LanguageSetDatabase(name)
    languageDatabase = name
    print("LanguageSetDatabase " .. name)
end

function OnShutdown()
    print("shutdown callback")
end
