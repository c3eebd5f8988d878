// The Qt side of the program; the windows arrive here.
