// The precompiled standard headers are built with this otherwise empty file.
