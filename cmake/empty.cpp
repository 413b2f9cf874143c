// Translation unit for folders that have no code of their own yet.
