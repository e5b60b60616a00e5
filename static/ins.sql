CREATE TABLE setting (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    key TEXT NOT NULL,
    value TEXT NOT NULL DEFAULT ''
);

CREATE TABLE account_group (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL DEFAULT ''
);

CREATE TABLE account (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    platform_tag TEXT NOT NULL,
    username TEXT NOT NULL DEFAULT '',
    password TEXT NOT NULL DEFAULT '',
    upload_num INTEGER NOT NULL DEFAULT 0,
    upload_timeout INTEGER NOT NULL DEFAULT 0,
    keywords TEXT NOT NULL DEFAULT '',
    catename TEXT NOT NULL DEFAULT '',
    sub_catename TEXT NOT NULL DEFAULT '',
    is_original INTEGER NOT NULL DEFAULT 0,
    is_open INTEGER NOT NULL DEFAULT 0,
    cookie_expired_at INTEGER NOT NULL DEFAULT 0,
    is_set_keywords INTEGER NOT NULL DEFAULT 0,
    gid INTEGER NOT NULL
);

CREATE TABLE video (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    video_title TEXT NOT NULL DEFAULT '',
    video_desc TEXT NOT NULL DEFAULT '',
    image_path TEXT NOT NULL DEFAULT '',
    video_path TEXT NOT NULL DEFAULT '',
    original INTEGER NOT NULL DEFAULT 0,
    keys TEXT NOT NULL DEFAULT ''
);

CREATE TABLE music (
    music_id INTEGER NOT NULL,
    music_name TEXT NOT NULL DEFAULT '',
    music_third_url TEXT NOT NULL DEFAULT '',
    music_logo TEXT NOT NULL DEFAULT '',
    music_path TEXT NOT NULL DEFAULT '',
    music_duration INTEGER NOT NULL DEFAULT 0
);
