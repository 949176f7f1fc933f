tap Menu
