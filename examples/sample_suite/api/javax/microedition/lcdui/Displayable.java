package javax.microedition.lcdui;

public abstract class Displayable {}
