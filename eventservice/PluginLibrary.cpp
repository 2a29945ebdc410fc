// The event-service plug-in's own translation unit.
