// Placeholder translation unit so the window library always has a source.
