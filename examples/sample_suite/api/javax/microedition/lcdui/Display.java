package javax.microedition.lcdui;

import javax.microedition.midlet.MIDlet;

public class Display {
    public static native Display getDisplay(MIDlet midlet);
    public native void setCurrent(Displayable next);
}
